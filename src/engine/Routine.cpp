/*
 * Implements how step sequences suspend and resume. A chain of nested Routines shares one
 * SequenceState, whose `leaf` names the innermost coroutine. Awaiting a wait type records there
 * what must happen before that leaf is resumed.
 */
#include "engine/Routine.h"

#include <cstdio>
#include <exception>

#include "engine/Runtime.h"
#include "engine/Scheduler.h"
#include "engine/Time.h"

namespace engine {
namespace {

SequenceState& StateOf(Routine::Handle h) { return *h.promise().state; }

void SetWait(Routine::Handle h, SequenceState::Wait wait) {
  SequenceState& s = StateOf(h);
  s.wait = wait;
  s.setFrame = Time::frameCount();
  s.leaf = h;
}

}  // namespace

// Returning the parent's handle resumes it directly; with no parent, the no-op handle gives
// control back to whoever resumed the sequence.
std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) const noexcept {
  promise_type& p = h.promise();
  if (p.continuation) {
    if (p.state != nullptr) p.state->leaf = p.continuation;
    return p.continuation;
  }
  return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() const noexcept {
  std::fputs("skarvel error: exception escaped a step sequence\n", stderr);
  std::terminate();
}

// The child gets the shared state before it runs, because its own waits write through that
// pointer.
std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) const noexcept {
  child.promise().state = parent.promise().state;
  child.promise().continuation = parent;
  if (parent.promise().state != nullptr) parent.promise().state->leaf = child;
  return child;
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(other.handle_, {});
  }
  return *this;
}

// Destroying the frame destroys its locals, including a nested Routine held there.
Routine::~Routine() {
  if (handle_) handle_.destroy();
}

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
  SetWait(h, SequenceState::Wait::Seconds);
  StateOf(h).until = Time::frameTime() + static_cast<double>(seconds);
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const noexcept {
  SetWait(h, SequenceState::Wait::SecondsRealtime);
  StateOf(h).until = Time::realtimeSinceStartup() + static_cast<double>(seconds);
}

// Moves the predicate into the state, so later checks do not depend on this awaiter.
void WaitUntil::await_suspend(Routine::Handle h) {
  SetWait(h, SequenceState::Wait::Until);
  StateOf(h).predicate = std::move(predicate);
}

void WaitForEndOfFrame::await_suspend(Routine::Handle h) const noexcept {
  SetWait(h, SequenceState::Wait::EndOfFrame);
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
  SetWait(h, SequenceState::Wait::NextFrame);
}

// A sequence that has already ended does not suspend the caller at all.
bool WaitFor::await_ready() const noexcept {
  Runtime* rt = Runtime::TryCurrent();
  return rt == nullptr || !rt->scheduler().IsRunning(coroutine);
}

void WaitFor::await_suspend(Routine::Handle h) const noexcept {
  SetWait(h, SequenceState::Wait::Other);
  StateOf(h).other = coroutine.id;
}

}  // namespace engine
