/*
 * Hides a callable's type behind one object pointer and one plain function pointer. The
 * constructor makes the pair, and a call passes the stored address back to the function that knows
 * the type.
 */
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace qv {

template <typename Signature>
class function_ref;

// A callable lent for the length of a call: unlike std::function it never copies or allocates.
template <typename Result, typename... Arguments>
class function_ref<Result(Arguments...)> {
public:
    // The constraint keeps a function_ref out of this template, so copying one copies both
    // pointers instead of wrapping a wrapper.
    template <typename Callable>
    requires(!std::is_same_v<std::remove_cvref_t<Callable>, function_ref> &&
             std::is_invocable_r_v<Result, Callable&, Arguments...>)
        function_ref(Callable&& callable)
        : callable_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_([](void* lent, Arguments... arguments) -> Result {
              return (*static_cast<std::remove_reference_t<Callable>*>(lent))(
                  std::forward<Arguments>(arguments)...);
          }) {}

    Result operator()(Arguments... arguments) const {
        return call_(callable_, std::forward<Arguments>(arguments)...);
    }

private:
    // Not owned: the callable must outlive every call made through this object.
    void* callable_;
    Result (*call_)(void*, Arguments...);
};

}  // namespace qv
