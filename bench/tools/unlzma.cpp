// Uncompresses an LZMA file into another file with the file request, as a whole process
// beside `xz --format=lzma -dc IN > OUT`.   unlzma IN OUT
#include <cstdio>
#include <exception>

#include "lite/LZMARequest.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    try {
        Vantor::Tools::LZMA::LZMAFileUncompressRequest req(argv[1], argv[2]);
        req.Start(false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unlzma: %s\n", e.what());
        return 1;
    }
    return 0;
}
