// tessary-wheel: stands in for the jog wheel. Opens a pseudo-terminal,
// prints the path of its slave side on the first line of standard output
// (give it to the program with --wheel), then reads command lines from
// standard input and sends their bytes: decimal byte values, "cw" or "ccw".
// The end of standard input or "quit" closes the terminal.

#include "stand-ins/wheel/PseudoTerminal.h"

#include <cstdio>
#include <string>
#include <iostream>

int main()
{
    Sim::PseudoTerminal terminal;
    if (!terminal.open()) {
        std::fprintf(stderr, "tessary-wheel: cannot open a pseudo-terminal: %s\n", qPrintable(terminal.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(terminal.slavePath()));
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit")
            break;
        QByteArray bytes;
        QString error;
        if (!Sim::PseudoTerminal::parse(QByteArray::fromStdString(line), &bytes, &error)) {
            std::fprintf(stderr, "tessary-wheel: %s\n", qPrintable(error));
            continue;
        }
        if (!terminal.send(bytes)) {
            std::fprintf(stderr, "tessary-wheel: cannot send: %s\n", qPrintable(terminal.errorString()));
            return 1;
        }
        std::printf("sent %d\n", int(bytes.size()));
        std::fflush(stdout);
    }
    return 0;
}
