// The multiplier field: it holds exactly what the operator typed, so the
// apply buttons judge that text ("倍率必须是数字…", "倍率必须大于 0") instead of
// a value the spin box quietly clamped, rounded or put back.
#pragma once

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <cfloat>

#include "base/number_text.h"
#include "core/drop_ops.h"

namespace lzk {

class FactorSpinBox : public QDoubleSpinBox {
 public:
  explicit FactorSpinBox(QWidget* parent = nullptr) : QDoubleSpinBox(parent) {
    setDecimals(9);
    setRange(-DBL_MAX, DBL_MAX);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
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

 private:
  static QString shortest(double v) {
    std::string s = format_factor(v);
    if (s.size() > 2 && s.ends_with(".0")) s.resize(s.size() - 2);
    return QString::fromStdString(s);
  }
};

}  // namespace lzk
