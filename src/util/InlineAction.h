#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace Utils {

// A move-only `void()` callable that keeps captures of up to `kInlineSize` bytes inside itself,
// so posting a typical action (a shared buffer, a sequence number, an endpoint) allocates
// nothing. Larger or throwing-move callables are kept on the heap instead, which still works
// but allocates once per action. Calling an empty action does nothing.
class InlineAction {
 public:
  static constexpr std::size_t kInlineSize = 48;

  InlineAction() noexcept = default;
  InlineAction(std::nullptr_t) noexcept {}  // NOLINT: like std::function

  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, InlineAction> &&
           std::is_invocable_r_v<void, std::decay_t<F>&>)
      InlineAction(F&& f) {  // NOLINT: implicit, so a lambda can be posted directly
    using D = std::decay_t<F>;
    if constexpr (kFitsInline<D>) {
      ::new (static_cast<void*>(storage_)) D(std::forward<F>(f));
      ops_ = &kInlineOps<D>;
    } else {
      ::new (static_cast<void*>(storage_)) D*(new D(std::forward<F>(f)));
      ops_ = &kHeapOps<D>;
    }
  }

  InlineAction(InlineAction&& other) noexcept { MoveFrom(other); }
  InlineAction& operator=(InlineAction&& other) noexcept {
    if (this != &other) {
      Reset();
      MoveFrom(other);
    }
    return *this;
  }
  InlineAction(const InlineAction&) = delete;
  InlineAction& operator=(const InlineAction&) = delete;
  ~InlineAction() { Reset(); }

  explicit operator bool() const noexcept { return ops_ != nullptr; }

  void operator()() {
    if (ops_ != nullptr) ops_->invoke(storage_);
  }

  // True when the callable lives on the heap (for tests and benchmarks).
  bool IsOnHeap() const noexcept { return ops_ != nullptr && ops_->onHeap; }

 private:
  struct Ops {
    void (*invoke)(void* storage);
    void (*relocate)(void* from, void* to) noexcept;  // move-construct into `to`, destroy `from`
    void (*destroy)(void* storage) noexcept;
    bool onHeap;
  };

  template <class D>
  static constexpr bool kFitsInline =
      sizeof(D) <= kInlineSize &&
      alignof(D) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<D>;

  template <class D>
  static constexpr Ops kInlineOps = {
      [](void* s) { (*std::launder(static_cast<D*>(s)))(); },
      [](void* from, void* to) noexcept {
        D* source = std::launder(static_cast<D*>(from));
        ::new (to) D(std::move(*source));
        source->~D();
      },
      [](void* s) noexcept { std::launder(static_cast<D*>(s))->~D(); },
      false,
  };

  template <class D>
  static constexpr Ops kHeapOps = {
      [](void* s) { (**std::launder(static_cast<D**>(s)))(); },
      [](void* from, void* to) noexcept { ::new (to) D*(*std::launder(static_cast<D**>(from))); },
      [](void* s) noexcept { delete *std::launder(static_cast<D**>(s)); },
      true,
  };

  void MoveFrom(InlineAction& other) noexcept {
    if (other.ops_ == nullptr) return;
    other.ops_->relocate(other.storage_, storage_);
    ops_ = std::exchange(other.ops_, nullptr);
  }

  void Reset() noexcept {
    if (ops_ != nullptr) std::exchange(ops_, nullptr)->destroy(storage_);
  }

  alignas(std::max_align_t) unsigned char storage_[kInlineSize];
  const Ops* ops_ = nullptr;
};

}  // namespace Utils
