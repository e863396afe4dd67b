#pragma once
// Thread: any; an interpolator is a value, shared implicitly like QList.

#include <QList>

namespace Corvane {

/// One point of a calibration curve: the abscissa followed by its value.
template<typename X, typename Y>
struct InterpolationPoint
{
    X x;
    Y y;

    InterpolationPoint() = default;
    InterpolationPoint(const X& x_, const Y& y_)
        : x(x_)
        , y(y_)
    {
    }
    bool operator==(const InterpolationPoint& other) const { return x == other.x && y == other.y; }
};

/**
 * A curve of points kept in ascending order of x, no two with the same x
 * (as long as points enter through insertPoint). map() interpolates linearly
 * between neighbours and gives the end values beyond the ends; an empty
 * curve maps everything to 0. The interpolation weight is computed in single
 * precision; for integer abscissas the differences are taken in integers.
 */
template<typename X, typename Y>
class LinearInterpolator
{
public:
    using Point = InterpolationPoint<X, Y>;

    LinearInterpolator() = default;

    /// Inserts in order; a point whose x is already present replaces it. A
    /// point whose x compares equal to nothing and smaller than nothing (NaN)
    /// goes to the end.
    void insertPoint(const Point& point)
    {
        const int n = m_points.size();
        if (n == 0) {
            m_points.append(point);
            return;
        }
        if (point.x == m_points.at(0).x) {
            m_points[0] = point;
            return;
        }
        if (point.x < m_points.at(0).x) {
            m_points.insert(0, point);
            return;
        }
        for (int i = 1; i < n; ++i) {
            if (m_points.at(i).x == point.x) {
                m_points[i] = point;
                return;
            }
            if (m_points.at(i).x > point.x) {
                m_points.insert(i, point);
                return;
            }
        }
        m_points.append(point);
    }
    void insertPoint(const X& x, const Y& y) { insertPoint(Point(x, y)); }

    Y map(const X& x) const
    {
        const int n = m_points.size();
        if (n == 0)
            return Y(0);
        if (x <= m_points.at(0).x)
            return m_points.at(0).y;
        if (x >= m_points.at(n - 1).x)
            return m_points.at(n - 1).y;
        if (n - 1 <= 0)
            return Y(0);
        for (int i = 1; i < n; ++i) {
            const Point& a = m_points.at(i - 1);
            const Point& b = m_points.at(i);
            if (a.x < x && x < b.x) {
                const float t = float(x - a.x) / float(b.x - a.x);
                return t * b.y + (1.0f - t) * a.y;
            }
            if (x == b.x)
                return b.y;
        }
        return Y(0);
    }

    const QList<Point>& points() const { return m_points; }
    int count() const { return m_points.size(); }
    bool isEmpty() const { return m_points.isEmpty(); }
    void clear() { m_points.clear(); }

    bool operator==(const LinearInterpolator& other) const { return m_points == other.m_points; }
    bool operator!=(const LinearInterpolator& other) const { return !(*this == other); }

private:
    QList<Point> m_points;
};

} // namespace Corvane
