// The game-server manager: the operator's server list with remote desktop,
// port probe and drop-file upload/download over FTP.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "servers/server_record.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace lzk {

class Dialogs;
class ServerBook;

class ServerManagerWin : public QDialog {
  Q_OBJECT
 public:
  // `loaded_files`: the drop files the main window has loaded (for 上传本地全部).
  ServerManagerWin(QWidget* parent, Dialogs& dialogs, ServerBook& book, std::vector<std::string> loaded_files,
                   const std::string& dev_qq);
  ~ServerManagerWin() override;

  // For tests and the buttons.
  void new_server();
  void save_server();
  void delete_server();
  void test_connection();
  void remote_desktop();
  void upload();
  void upload_all();
  void download();
  QTableWidget* table() const { return table_; }
  QLineEdit* field(int i) const { return fields_[static_cast<size_t>(i)]; }
  QString status_text() const;
  const std::vector<ServerRecord>& servers() const { return servers_; }
  // True while the list is fetched from the remote store in the background
  // (the window shows the local copy meanwhile).
  bool refreshing() const { return refreshing_; }

 private:
  void redraw(const QString& select_name = {});
  void fill_form(int row);
  int selected_row() const;
  const ServerRecord* chosen();
  QString save_list();
  void run_upload(const ServerRecord& rec, const std::vector<std::string>& files);
  void refresh_from_store();

  Dialogs& dialogs_;
  ServerBook& book_;
  std::vector<std::string> loaded_;
  std::vector<ServerRecord> servers_;
  QTableWidget* table_ = nullptr;
  std::vector<QLineEdit*> fields_;
  QLabel* status_ = nullptr;
  QString status_msg_;
  bool refreshing_ = false;
  int saves_ = 0;  // lists saved from this window; a refresh begun before one is dropped
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace lzk
