// The multiplier field: it holds exactly what the operator typed, so the
// apply buttons judge that text ("倍率必须是数字…", "倍率必须大于 0") instead of
// a value the spin box quietly clamped, rounded or put back.
#pragma once

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QWheelEvent>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/number_text.h"
#include "core/drop_ops.h"

namespace lzk {

class FactorSpinBox : public QDoubleSpinBox {
 public:
  explicit FactorSpinBox(QWidget* parent = nullptr) : QDoubleSpinBox(parent) {
    setDecimals(9);
    setRange(-DBL_MAX, DBL_MAX);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // The wheel turns the value only once the field has the focus, so
    // scrolling past it does not change the factor.
    setFocusPolicy(Qt::StrongFocus);
  }
  // The arrows (buttons, keys, wheel) move on the 0.05 grid between 0.05 and
  // 100 and show two decimals at most; a typed value is left as typed.
  static constexpr double kStep = 0.05, kLow = 0.05, kHigh = 100;
  void stepBy(int steps) override {
    const double v = read_real(lineEdit()->text().toStdString()).value_or(value());
    const double pos = v / kStep;
    double n = steps > 0 ? std::floor(pos + 1e-9) + steps : std::ceil(pos - 1e-9) + steps;
    n = std::clamp(n, kLow / kStep, kHigh / kStep);
    set_factor(std::round(n * 5) / 100.0);
  }
  StepEnabled stepEnabled() const override {
    const double v = read_real(lineEdit()->text().toStdString()).value_or(value());
    StepEnabled e = StepNone;
    if (!(v <= kLow + 1e-9)) e |= StepDownEnabled;
    if (!(v >= kHigh - 1e-9)) e |= StepUpEnabled;
    return e;
  }
  // Sets the field from the program (not typed): shown in the shortest form.
  void set_factor(double v) {
    lineEdit()->setText(shortest(v));
    setValue(v);
  }
  QString textFromValue(double v) const override {
    // What was typed stays as typed when it means this value or means nothing
    // yet; only arrows and set_factor show a new value.
    const QString typed = lineEdit()->text();
    auto read = read_real(typed.toStdString());
    if (!typed.isEmpty() && (!read || *read == v)) return typed;
    return shortest(v);
  }
  double valueFromText(const QString& text) const override { return read_real(text.toStdString()).value_or(value()); }
  QValidator::State validate(QString& input, int&) const override {
    for (QChar c : input) {
      if (!(c.isDigit() || c.isSpace() || QStringLiteral("+-.eE．＋－ｅＥ").contains(c))) return QValidator::Invalid;
    }
    return QValidator::Acceptable;
  }
  void fixup(QString&) const override {}

 protected:
  void wheelEvent(QWheelEvent* e) override {
    if (!hasFocus()) {
      e->ignore();  // the toolbar scrolls instead
      return;
    }
    QDoubleSpinBox::wheelEvent(e);
  }

 private:
  static QString shortest(double v) {
    std::string s = format_factor(v);
    if (s.size() > 2 && s.ends_with(".0")) s.resize(s.size() - 2);
    return QString::fromStdString(s);
  }
};

}  // namespace lzk
