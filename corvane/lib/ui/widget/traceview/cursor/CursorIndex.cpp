/*
 * Converts between a pane and line pair and one flattened number; stepping goes through the
 * integer assignment, which does the range check.
 */
#include "corvane/lib/ui/widget/traceview/cursor/CursorIndex.h"

namespace Corvane {

CursorIndex::CursorIndex(int pane, int line)
{
    if (pane >= 0 && pane <= 1 && line >= 0 && line <= 4) {
        m_valid = true;
        m_pane = PaneIndex(pane);
        m_line = line;
    }
}

CursorIndex& CursorIndex::operator=(int n)
{
    m_valid = n >= 0 && n <= 9;
    if (m_valid) {
        m_pane = PaneIndex(n / 5);
        m_line = n % 5;
    }
    return *this;
}

CursorIndex& CursorIndex::operator++()
{
    // Without this guard a step back could revive an index: ++ from 9 invalidates it, and a later
    // -- then changes nothing.
    if (m_valid)
        *this = flattened() + 1;
    return *this;
}

CursorIndex& CursorIndex::operator--()
{
    if (m_valid)
        *this = flattened() - 1;
    return *this;
}

CursorIndex CursorIndex::operator++(int)
{
    const CursorIndex before = *this;
    ++*this;
    return before;
}

CursorIndex CursorIndex::operator--(int)
{
    const CursorIndex before = *this;
    --*this;
    return before;
}

} // namespace Corvane
