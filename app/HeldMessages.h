// Messages that arrive while an open's render waits (graph/BoundedRender.h): the commands,
// keys, slider moves and graph events that would reach into the graph being built or start
// another open are held, in the order they came, and handled by the message loop once the
// open has ended. Those that end or replace the open (Close, Exit, Esc, the close box, the
// commands that open media) also cancel its render. Runs on the user-interface thread.
#pragma once

#include <windows.h>

// Keeps msg for after the open (a clock tick is dropped: the next one comes), cancelling the
// render when msg ends or replaces the open.
void HoldUntilOpenEnds(const MSG& msg);

// Whether msg is one of those that end or replace the open.
bool EndsOrReplacesOpen(const MSG& msg);

// The oldest message held, taken out; false when none is.
bool TakeHeldMessage(MSG* msg);
