// Files compiled into the program as byte arrays (dialog resources, profiles).
#pragma once

struct EmbeddedFile {
    const char* name;
    const unsigned char* data;
    unsigned long size;
};

struct EmbeddedFileTable {
    const EmbeddedFile* files;
    unsigned long count;
};
