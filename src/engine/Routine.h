#pragma once
// Step sequences as C++20 coroutines. A function returning Routine may co_await:
//   WaitForSeconds{s}          s seconds of scaled game time (Time::frameTime())
//   WaitForSecondsRealtime{s}  s seconds of real time, unaffected by the time scale
//   WaitUntil{pred}            until pred() is true (checked once per frame)
//   WaitForEndOfFrame{}        the end of the current frame (after LateUpdate, see MainLoop.h)
//   NextFrame{}                the next frame's sequence pass
//   another Routine            runs it in place and continues when it finishes
//   WaitFor{coroutine}         until a sequence started elsewhere has finished or was stopped
// Every wait set during frame F is first checked in frame F+1, except WaitForEndOfFrame which
// resumes at the end of F. Start a Routine with Component::StartCoroutine; it then belongs to
// that component and is destroyed (its locals with it) when stopped.
//
// A lambda's captures live in the lambda object, not in the sequence: pass what a sequence
// needs as parameters (they are copied into its frame), or keep the lambda alive while it runs.
//
// Example:
//   engine::Routine Banner::Show() {
//     label->SetActive(true);
//     co_await engine::WaitForSeconds{2.0F};
//     label->SetActive(false);
//   }
//   StartCoroutine(Show());
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

using InvokeId = std::uint64_t;

// Names a running sequence, as returned by Component::StartCoroutine; empty when none started.
struct Coroutine {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// What the innermost running coroutine of a sequence waits for. Owned by the scheduler.
struct SequenceState {
  enum class Wait : std::uint8_t { NextFrame, Seconds, SecondsRealtime, Until, EndOfFrame, Other };
  Wait wait = Wait::NextFrame;
  std::int64_t setFrame = 0;
  double until = 0.0;
  std::function<bool()> predicate;
  std::uint64_t other = 0;
  std::coroutine_handle<> leaf;  // the coroutine to resume (innermost awaited Routine)
};

class [[nodiscard]] Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) const noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    SequenceState* state = nullptr;
    std::coroutine_handle<> continuation;  // the Routine awaiting this one, if any
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    // Sequences must not throw: an escaping exception is a bug and ends the program.
    [[noreturn]] void unhandled_exception() const noexcept;
  };

  // Awaiting a Routine runs it as a nested step of the current sequence.
  struct NestedAwaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) const noexcept;
    void await_resume() const noexcept {}
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }
  NestedAwaiter operator co_await() && noexcept { return NestedAwaiter{handle_}; }

 private:
  friend class Scheduler;
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> predicate;
  bool await_ready() const { return predicate && predicate(); }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct WaitFor {
  Coroutine coroutine;
  bool await_ready() const noexcept;
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

}  // namespace engine
