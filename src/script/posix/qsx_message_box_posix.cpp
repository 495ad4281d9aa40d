#include "script/qsx_message_box.h"

namespace tavrin {

// No desktop to show a box on: the text still ends the run as its error and
// reaches the log through the caller.
void showPlatformMessageBox(const std::string&, const std::string&) {}

}  // namespace tavrin
