// Writes a deterministic AutoCAD-style DXF terrain of 3DFACE entities, for
// the benchmark.
//
//   trifacet_gen_dxf FACES [crlf|bin] > terrain.dxf
//   trifacet_gen_dxf FACES amplify > amplify.dxf
//   trifacet_gen_dxf INSERTS placed > placed.dxf
//
// Right-aligned group codes, corners in the order 10, 20, 30, 11, ... 33
// with six decimals, two layers, and every fourth face three-sided by
// repeating corner 3. bin writes the same drawing as a binary DXF of
// two-byte codes, each coordinate the double that its six decimals read as.
// With amplify: short faces whose corners are near the largest double,
// whose RAW takes about 40 times their room. With placed: one block of 64
// faces (a patch of the terrain), placed by INSERTs as a CAD program writes
// them (handle, layer, position, scales, rotation), in a grid.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::string buf;
bool binary = false;

void put_le(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) buf += static_cast<char>(v >> (8 * i) & 0xff);
}

// A code line, or a binary code.
void put_code(const char* s, const char* eol) {
    if (binary) {
        put_le(static_cast<std::uint64_t>(std::atoi(s)), 2);
        return;
    }
    buf += s;
    buf += eol;
}

void put_line(const char* s, const char* eol) {
    buf += s;
    if (binary) {
        buf += '\0';
        return;
    }
    buf += eol;
}

void put_value(double v, const char* eol) {
    char tmp[64];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, 6);
    if (binary) {
        double d = 0;
        std::from_chars(tmp, r.ptr, d);
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        put_le(bits, 8);
        return;
    }
    buf.append(tmp, r.ptr);
    buf += eol;
}

double height(long i, long j) {
    const double x = static_cast<double>(i), y = static_cast<double>(j);
    return 120.0 + 35.0 * std::sin(x * 0.013) * std::cos(y * 0.017) + 4.0 * std::sin(x * 0.31 + y * 0.23);
}

// The block of 64 faces and the INSERTs that place it.
int placed(long long inserts) {
    std::string& b = buf;
    b += "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nTILE\n 70\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n";
    const char* codes[4][3] = {{" 10", " 20", " 30"}, {" 11", " 21", " 31"},
                               {" 12", " 22", " 32"}, {" 13", " 23", " 33"}};
    for (long j = 0; j < 8; ++j)
        for (long i = 0; i < 8; ++i) {
            const long ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
            b += "  0\n3DFACE\n  8\n0\n";
            for (int k = 0; k < 4; ++k) {
                put_code(codes[k][0], "\n");
                put_value(2.5 * static_cast<double>(ci[k]), "\n");
                put_code(codes[k][1], "\n");
                put_value(2.5 * static_cast<double>(cj[k]), "\n");
                put_code(codes[k][2], "\n");
                put_value(height(ci[k], cj[k]), "\n");
            }
        }
    b += "  0\nENDBLK\n  8\n0\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    for (long long n = 0; n < inserts; ++n) {
        char handle[32];
        std::snprintf(handle, sizeof handle, "%llX", 0x100 + n);
        b += "  0\nINSERT\n  5\n";
        b += handle;
        b += "\n100\nAcDbEntity\n  8\nTILES\n100\nAcDbBlockReference\n  2\nTILE\n";
        put_code(" 10", "\n");
        put_value(20.0 * static_cast<double>(n % 100), "\n");
        put_code(" 20", "\n");
        put_value(20.0 * static_cast<double>(n / 100), "\n");
        put_code(" 30", "\n");
        put_value(0.0, "\n");
        b += " 41\n1.0\n 42\n1.0\n 43\n1.0\n 50\n";
        put_value(static_cast<double>(n % 360), "\n");
    }
    b += "  0\nENDSEC\n  0\nEOF\n";
    std::fwrite(b.data(), 1, b.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: trifacet_gen_dxf FACES [crlf|bin|amplify], or INSERTS placed\n", stderr);
        return 2;
    }
    const long long faces = std::atoll(argv[1]);
    if (argc > 2 && std::strcmp(argv[2], "amplify") == 0) {
        const char face[] =
            "0\n3DFACE\n8\n0\n10\n1e308\n20\n-1e308\n30\n1e308\n11\n-1e308\n21\n1e308\n31\n1e308\n"
            "12\n1e308\n22\n1e308\n32\n-1e308\n13\n-1e308\n23\n-1e308\n33\n-1e308\n";
        for (long long n = 0; n < faces; ++n) std::fputs(face, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc > 2 && std::strcmp(argv[2], "placed") == 0) return placed(faces);
    const char* eol = argc > 2 && std::strcmp(argv[2], "crlf") == 0 ? "\r\n" : "\n";
    binary = argc > 2 && std::strcmp(argv[2], "bin") == 0;
    if (binary) buf.append("AutoCAD Binary DXF\r\n\x1a\0", 22);
    const long width = 1000;  // faces per terrain row
    const char* codes[4][3] = {{" 10", " 20", " 30"}, {" 11", " 21", " 31"},
                               {" 12", " 22", " 32"}, {" 13", " 23", " 33"}};

    put_code("  0", eol); put_line("SECTION", eol); put_code("  2", eol); put_line("ENTITIES", eol);
    for (long long n = 0; n < faces; ++n) {
        const long i = static_cast<long>(n % width), j = static_cast<long>(n / width);
        const double x0 = 25.0 + 2.5 * static_cast<double>(i), y0 = 73.0 + 2.5 * static_cast<double>(j);
        const double cx[4] = {x0, x0 + 2.5, x0 + 2.5, x0};
        const double cy[4] = {y0, y0, y0 + 2.5, y0 + 2.5};
        const long ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
        put_code("  0", eol);
        put_line("3DFACE", eol);
        put_code("  8", eol);
        put_line(j % 2 ? "ROADS" : "0", eol);
        for (int k = 0; k < 4; ++k) {
            const int c = (k == 3 && n % 4 == 3) ? 2 : k;  // three-sided: corner 4 = corner 3
            put_code(codes[k][0], eol);
            put_value(cx[c], eol);
            put_code(codes[k][1], eol);
            put_value(cy[c], eol);
            put_code(codes[k][2], eol);
            put_value(height(ci[c], cj[c]), eol);
        }
        if (buf.size() > (1u << 20)) {
            std::fwrite(buf.data(), 1, buf.size(), stdout);
            buf.clear();
        }
    }
    put_code("  0", eol); put_line("ENDSEC", eol); put_code("  0", eol); put_line("EOF", eol);
    std::fwrite(buf.data(), 1, buf.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
