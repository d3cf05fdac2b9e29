// Template library: small value types shared by the platform.
//
// Stand-in model: KTL::BBOX is an axis-aligned box of DIM dimensions with a low and a high corner,
// both inclusive; a box whose low coordinate is above its high one in some dimension is empty.
#pragma once

#include <array>

namespace KTL {

struct DEFAULT_COORDINATE_SPACE {};

template <int DIM, class T, class SPACE = DEFAULT_COORDINATE_SPACE>
class BBOX {
  public:
    using POINT = std::array<T, DIM>;

    BBOX() = default;
    BBOX(const POINT& low, const POINT& high) : m_low(low), m_high(high) {}
    // Two-dimensional boxes: low x, low y, high x, high y.
    BBOX(T low_x, T low_y, T high_x, T high_y)
    requires(DIM == 2) : m_low{low_x, low_y}, m_high{high_x, high_y} {}

    const POINT& low() const { return m_low; }
    const POINT& high() const { return m_high; }
    T low(int d) const { return m_low[d]; }
    T high(int d) const { return m_high[d]; }
    void set_low(int d, T v) { m_low[d] = v; }
    void set_high(int d, T v) { m_high[d] = v; }

    bool is_empty() const {
        for (int d = 0; d < DIM; ++d)
            if (m_low[d] > m_high[d])
                return true;
        return false;
    }
    bool contains(const POINT& p) const {
        for (int d = 0; d < DIM; ++d)
            if (p[d] < m_low[d] || p[d] > m_high[d])
                return false;
        return true;
    }
    bool operator==(const BBOX&) const = default;

  private:
    POINT m_low{};
    POINT m_high{};
};

}  // namespace KTL
