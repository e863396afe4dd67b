#pragma once
// Thread: value type; a filter is used by one thread at a time, the tables
// are read-only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/Convolution.h"

#include <limits>

/**
 * Smoothing and differentiation with Savitzky-Golay (least-squares
 * polynomial) coefficients. The coefficients are picked from tables built
 * with the program (derivative 0 to 3, order 1 to 5, odd windows up to 255
 * and 511), never computed at run time. Set the parameters, then call
 * assignCoefficients(); a combination without a table leaves them null.
 */
class CORVANE_EXPORT SavitzkyGolayFilter
{
public:
    SavitzkyGolayFilter() = default;
    /// Sets the four parameters and assigns the coefficients at once.
    SavitzkyGolayFilter(int windowLength, int polynomialOrder, int derivativeOrder,
                        Signal::Padding padding = Signal::OddPadding);

    int windowLength() const { return m_windowLength; }
    int polynomialOrder() const { return m_polynomialOrder; }
    int derivativeOrder() const { return m_derivativeOrder; }
    Signal::Padding padding() const { return m_padding; }
    /// The selected table (windowLength() floats, reversed order), or null.
    const float* coefficients() const { return m_coefficients; }

    void setWindowLength(int w) { m_windowLength = w; }
    void setPolynomialOrder(int p) { m_polynomialOrder = p; }
    void setDerivativeOrder(int d) { m_derivativeOrder = d; }
    void setPadding(Signal::Padding padding) { m_padding = padding; }

    /// Selects the table of (derivative, window, order), or null.
    void assignCoefficients();

    /// Filters every position of [first, last) of the data [dataFirst,
    /// dataLast) into out (room for last - first values). Without
    /// coefficients every output is NaN.
    template <typename In, typename Out>
    void operator()(In first, In last, In dataFirst, In dataLast, Out out, Out outLast) const
    {
        if (!m_coefficients) {
            for (; first != last; ++first, ++out)
                *out = std::numeric_limits<float>::quiet_NaN();
            return;
        }
        Signal::convolve(first, last, dataFirst, dataLast, m_coefficients, m_coefficients + m_windowLength, out,
                         outLast, m_padding);
    }

    /// The filter's value at one position; 0 for paddings other than 1 and
    /// 2, NaN without coefficients.
    template <typename In>
    float evaluate(In pos, In dataFirst, In dataLast) const
    {
        if (!m_coefficients)
            return std::numeric_limits<float>::quiet_NaN();
        const float* k = m_coefficients;
        if (m_padding == Signal::OddPadding)
            return Signal::Convolution<Signal::OddPadding>::convolveAt(pos, dataFirst, dataLast, k,
                                                                       k + m_windowLength);
        if (m_padding == Signal::EvenPadding)
            return Signal::Convolution<Signal::EvenPadding>::convolveAt(pos, dataFirst, dataLast, k,
                                                                        k + m_windowLength);
        return 0.0f;
    }

private:
    int m_windowLength = 0;
    int m_polynomialOrder = 0;
    int m_derivativeOrder = 0;
    const float* m_coefficients = nullptr;
    Signal::Padding m_padding = Signal::NoPadding;
};
