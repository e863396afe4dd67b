/*
 * Points a filter at the coefficient table for its derivative order, window length and polynomial
 * order.
 */
#include "corvane/lib/trace/SavitzkyGolayFilter.h"

#include "corvane/lib/trace/SavitzkyGolayTables.h"

SavitzkyGolayFilter::SavitzkyGolayFilter(int windowLength, int polynomialOrder, int derivativeOrder,
                                         Signal::Padding padding)
    : m_windowLength(windowLength)
    , m_polynomialOrder(polynomialOrder)
    , m_derivativeOrder(derivativeOrder)
    , m_padding(padding)
{
    assignCoefficients();
}

// Must run again after setWindowLength(), since filtering reads m_windowLength floats from the
// table held here; a padding change needs no new lookup.
void SavitzkyGolayFilter::assignCoefficients()
{
    m_coefficients = nullptr;
    m_coefficients = SavitzkyGolayTables::find(m_derivativeOrder, m_windowLength, m_polynomialOrder);
}
