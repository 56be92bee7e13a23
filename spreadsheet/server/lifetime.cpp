/*
 * Finished() ends serving once Quit is asked, or once something was created or locked and no live
 * object or lock remains.
 */
#include "spreadsheet/server/lifetime.h"

namespace spreadsheet {

void Lifetime::ObjectCreated() {
  ++live_;
  anyCreated_ = true;
}

void Lifetime::ObjectDestroyed() { --live_; }

void Lifetime::Lock(bool lock) {
  if (lock) {
    ++locks_;
    // A lock counts as a start, so an unlock that follows also finishes.
    anyCreated_ = true;
  } else {
    --locks_;
  }
}

void Lifetime::RequestQuit() { quit_ = true; }

bool Lifetime::Finished() const { return quit_ || (anyCreated_ && live_ == 0 && locks_ <= 0); }

}  // namespace spreadsheet
