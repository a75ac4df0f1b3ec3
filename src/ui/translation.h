// Qt's own texts (standard buttons, the file chooser, context menus of
// fields) in Chinese, like the rest of the program.
#pragma once

#include <QString>

namespace lzk {

// Loads Qt's Chinese translation from the system's translation folder into
// the running application, once. Returns the file loaded, or an empty string
// when none is installed (the boxes then stay in English).
QString install_qt_chinese();

}  // namespace lzk
