// Translation unit that carries the project-wide precompiled header.
