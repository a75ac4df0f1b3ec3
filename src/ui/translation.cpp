#include "ui/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace lzk {

QString install_qt_chinese() {
  static QString loaded;
  if (!loaded.isEmpty() || !QCoreApplication::instance()) return loaded;
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* tr = new QTranslator(QCoreApplication::instance());
  // qtbase holds the widgets' texts; "qt_zh_CN" would also pull in modules we do not use.
  if (!tr->load(QStringLiteral("qtbase_zh_CN"), dir) || !QCoreApplication::installTranslator(tr)) {
    delete tr;
    return {};
  }
  loaded = QDir(dir).filePath(QStringLiteral("qtbase_zh_CN.qm"));
  return loaded;
}

}  // namespace lzk
