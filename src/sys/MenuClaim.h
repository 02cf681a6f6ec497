#pragma once
// One menu per display. The running menu owns the selection _QUILLORE_S<screen> of its
// display (the convention X managers use to say "one of us runs here"); a menu started while
// another owns it asks the owner to come to the front instead of starting.
#include <future>

namespace sys {

enum class MenuClaim {
  Claimed,      // this process now owns the display's menu selection
  AnotherRuns,  // another menu owns it; it was asked to come to the front
  NoDisplay,    // the display could not be opened: nothing to claim
};

// Takes the selection on a connection of its own, which it keeps while the process lives
// (the server gives the selection up when the process ends, however it ends). Claimed, it
// waits up to 3 s for the guardian of a menu that ended to put the screen back and end.
// Answered on a thread of its own: the connection is opened before this returns (opening it
// reads the environment, which the toolkit changes as it starts); the rest goes on beside what
// the caller does next.
std::future<MenuClaim> ClaimDisplayForMenu();

// The descriptor that becomes readable when a later menu asks this one to come to the
// front; -1 without a claim.
int FrontRequestsDescriptor();

// Reads what has arrived there; true when a request to come to the front was among it.
bool TakeFrontRequests();

}  // namespace sys
