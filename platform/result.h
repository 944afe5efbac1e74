#pragma once

#include <utility>
#include <variant>

namespace quillmar {

// Expected failures travel as values: a Result holds either the answer or a
// small error record whose text is the product's own sentence.
template <typename T, typename E>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_value(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_value); }
    T& value() & { return std::get<0>(m_value); }
    T&& value() && { return std::get<0>(std::move(m_value)); }
    const E& error() const { return std::get<1>(m_value); }

    const T* operator->() const { return &value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, E> m_value;
};

// For operations that answer nothing but can fail.
struct Done {};

} // namespace quillmar
