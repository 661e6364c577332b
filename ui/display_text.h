// How file-system bytes are shown in the window: valid UTF-8 as it stands, every byte that is
// not part of valid UTF-8 (and every control character) as \xHH, the way quorvane-find writes
// them, so that two names that differ only in such bytes still look different.
#pragma once

#include <QString>
#include <string_view>

namespace quorvane {

QString DisplayText(std::string_view bytes);

}  // namespace quorvane
