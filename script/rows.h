// The command language's own rows: the general commands.
#pragma once

#include "script/command.h"
#include "script/commands.h"

namespace scriptRows {

inline constexpr Command message{"M|ESSAGE", "", nullptr, nullptr,
                                 [](CommandCall& c) { messageCommand(c, MessageForm::Alert); }};
inline constexpr Command print{"P|RINT", "", nullptr, nullptr,
                               [](CommandCall& c) { messageCommand(c, MessageForm::Print); }};
inline constexpr Command runScript{"R|UNSCRIPT", "", nullptr, nullptr, runScriptCommand};
inline constexpr Command whami{"WHAMI", "", nullptr, nullptr, whamiCommand};
inline constexpr Command sleep{"SLEEP", "N", u"Expected <milliseconds>", nullptr, sleepCommand};
inline constexpr Command set{"S|ET", "", nullptr, nullptr, setVariableCommand};
inline constexpr Command help{"H|ELP", "", nullptr, nullptr, helpCommand};
inline constexpr Command quit{"Q|UIT", "", nullptr, nullptr, quitCommand};

} // namespace scriptRows
