#pragma once
#include <QString>

namespace pellora::shell {

// Writes the Dolphin service-menu files into `folder`: their texts come from the extension's
// text table and each item runs "plrshell --invoke <action>" on the selection.
bool WriteServiceMenus(const QString& folder);

}  // namespace pellora::shell
