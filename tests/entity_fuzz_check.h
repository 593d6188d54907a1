// The check of the fuzz target fuzz_parallel_entities, which the tests also
// run on its corpus (so that ThreadSanitizer sees it): the reading by
// entities on threads against one thread, on a drawing that the bytes
// describe or on the bytes themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>

#include "entity_runs.h"

namespace trifacet_test {

// A drawing that bytes describe, a piece a byte: faces, POLYLINE runs,
// MESH entities, INSERTs of blocks, bad group codes, long lines, sections
// and raw bytes; numbers from the bytes that follow.
inline std::string drawing_from(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    std::string s;
    // Appends; so, not by "..." + std::string, which GCC 12 warns of falsely.
    auto put = [&s](const auto&... parts) { (s += ... += parts); };
    auto next = [&]() -> unsigned { return i < n ? p[i++] : 0u; };
    auto number = [&] { return std::to_string(static_cast<int>(next()) - 128) + (next() & 1 ? ".5" : ""); };
    put("  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB\n  8\n0\n");
    for (int k = 0; k < 12; ++k) put("  0\n3DFACE\n 10\n", std::to_string(k), "\n 21\n1\n 32\n1\n 13\n2\n");
    put("  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n");
    while (i < n) {
        switch (next() % 16) {
            case 0: put("  0\nPOLYLINE\n  8\nP\n 70\n64\n"); break;
            case 1: put("  0\nVERTEX\n 10\n", number(), "\n 20\n", number(), "\n 70\n192\n"); break;
            case 2: put("  0\nVERTEX\n 70\n128\n 71\n1\n 72\n2\n 73\n", std::to_string(next() % 5), "\n"); break;
            case 3: put("  0\nSEQEND\n"); break;
            case 4: put("  0\nINSERT\n  8\nI\n  2\nB\n 10\n", number(), "\n 70\n", std::to_string(next() % 4), "\n"); break;
            case 5: put("  0\nMESH\n 92\n3\n 10\n1\n 10\n", number(), "\n 20\n1\n 10\n2\n 93\n4\n 90\n3\n 90\n0\n 90\n1\n 90\n2\n"); break;
            case 6: put("bad\n"); break;
            case 7: put("999\n", std::string(next() * 40u, 'x'), "\n"); break;
            case 8: put("  0\nENDSEC\n"); break;
            case 9: put("  0\nSECTION\n  2\n", next() & 1 ? "ENTITIES" : "BLOCKS", "\n"); break;
            case 10: {
                const std::size_t k = std::min<std::size_t>(next() % 32, n - i);
                s.append(reinterpret_cast<const char*>(p + i), k);
                i += k;
                break;
            }
            case 11: put("  0\nEOF\n"); break;
            case 12: put("  0\n3DFACE\n 67\n1\n 10\n1\n 11\n2\n 21\n3\n"); break;
            default:
                put("  0\n3DFACE\n  8\n", next() & 1 ? "0" : "L", "\n 10\n", number(), "\n 21\n", number(), "\n 32\n",
                    number(), "\n 13\n", number(), "\n");
                break;
        }
    }
    return s;
}

// Whether every reading of the input that the bytes choose agrees with one
// thread: data[0] the threads (0: none, the twin, to 8), data[1] and
// data[2] the chunk size (1 byte to 4 KiB), data[3] a file or a stream, the
// options, whether the faces go to a receiver, and whether the rest
// describes a drawing or is the drawing's ENTITIES section itself.
inline bool threads_agree(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return true;
    trifacet::parallel_options po;
    po.threads = data[0] % 9;
    po.chunk = 1 + (static_cast<std::size_t>(data[1]) << 4 | data[2] >> 4) % 4096;
    po.max_reach = 1 + static_cast<std::size_t>(data[2] & 15) * 300;
    const bool stream = data[3] & 1;
    const bool listed = data[3] & 2;
    trifacet::entity_options o;
    o.max_placed = data[3] & 4 ? 40 : 5000;
    if (data[3] & 8) o.layers.push_back("l");
    std::string dxf;
    if (data[3] & 16) {
        dxf = drawing_from(data + 4, size - 4);
    } else {
        dxf = "  0\nSECTION\n  2\nENTITIES\n";
        dxf.append(reinterpret_cast<const char*>(data + 4), size - 4);
    }
    return entities_threaded(dxf, o, po, stream, listed) == entities_one_thread(dxf, o, listed);
}

}  // namespace trifacet_test
