// A shortcut's JSON form.

#include "app/src/shortcuts/shortcut.h"

#include "base/src/json/record.h"

namespace palvoro::shortcuts {

namespace {

using json::def;

constexpr auto kShortcutRecord =
    json::record<Shortcut>("Shortcut",  //
                           def("keyCode", &Shortcut::key_code), def("command", &Shortcut::command),
                           def("option", &Shortcut::option), def("shift", &Shortcut::shift),
                           def("control", &Shortcut::control));

}  // namespace

PV_JSON_IMPL(Shortcut, kShortcutRecord)

}  // namespace palvoro::shortcuts
