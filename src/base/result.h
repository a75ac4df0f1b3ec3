// The outcome of an operation that can fail, as every caller sees it: the
// window picks its message box by the severity, the command line its exit
// code, the web edition its reply. Nobody compares message texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lzk {

enum class Severity : uint8_t { Info, Warning, Error, Question };

struct Result {
  bool ok = false;
  Severity severity = Severity::Info;
  std::string message;  // Chinese text for a box or a reply ("" when nothing is to be said)
  std::string status;   // status-bar text on success ("" to leave it)
  int64_t count = 0;    // what the operation counted (lines changed, files written, …)

  static Result done(std::string message = {}, std::string status = {}) {
    return Result{true, Severity::Info, std::move(message), std::move(status), 0};
  }
  static Result warning(std::string message) { return Result{false, Severity::Warning, std::move(message), {}, 0}; }
  static Result error(std::string message) { return Result{false, Severity::Error, std::move(message), {}, 0}; }
  static Result question(std::string message) { return Result{false, Severity::Question, std::move(message), {}, 0}; }

  // The message box title for the severity: "完成", "提示", "错误", "确认".
  std::string_view title() const {
    switch (severity) {
      case Severity::Info:
        return "完成";
      case Severity::Warning:
        return "提示";
      case Severity::Error:
        return "错误";
      case Severity::Question:
        break;
    }
    return "确认";
  }
};

}  // namespace lzk
