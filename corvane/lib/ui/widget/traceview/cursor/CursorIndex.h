#pragma once
// Thread: value type, any thread.

#include "corvane/CorvaneExport.h"

namespace Corvane {

/**
 * One of the ten cursors of the trace plot: a cursor set (pane A or B) and a
 * line in it (the main position cursor or one of the four range cursors).
 * The pair is also the (row, column) of a cursor cell of the OTDR model, so
 * model rows and columns pass straight into cursor lookups and back.
 *
 * The flattened number pane * 5 + line orders all ten: 0 to 4 are A's
 * cursors, 5 to 9 B's. Stepping beyond either end makes the index invalid
 * and leaves pane and line where they were.
 */
class CORVANE_EXPORT CursorIndex
{
public:
    enum PaneIndex { LeftPane = 0, RightPane = 1 };

    CursorIndex() = default;
    /// Valid for pane 0 or 1 and line 0 to 4; otherwise invalid at (0, 0).
    CursorIndex(int pane, int line);

    bool isValid() const { return m_valid; }
    PaneIndex pane() const { return m_pane; }
    int line() const { return m_line; }
    /// pane * 5 + line, whatever the validity.
    int flattened() const { return int(m_pane) * 5 + m_line; }

    /// Valid exactly for 0 to 9; any other number invalidates the index and
    /// keeps its pane and line.
    CursorIndex& operator=(int n);
    CursorIndex& operator++();
    CursorIndex& operator--();
    CursorIndex operator++(int);
    CursorIndex operator--(int);

    bool operator==(const CursorIndex& other) const
    {
        return m_valid == other.m_valid && m_pane == other.m_pane && m_line == other.m_line;
    }
    bool operator!=(const CursorIndex& other) const { return !(*this == other); }

private:
    bool m_valid = false;
    PaneIndex m_pane = LeftPane;
    int m_line = 0;
};

} // namespace Corvane
