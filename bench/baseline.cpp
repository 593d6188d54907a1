// The yardstick: the same conversion written the straightforward way, over
// fgets, strtod and fprintf. Only the benchmark uses it.
//
//   trifacet_baseline file.dxf file.raw [Layer Number]
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The cast keeps the low 16 bits, so a layer of 65535 becomes -1 and selects every layer; text
// without digits gives 0.
short to_int16(const char* s) { return static_cast<short>(std::strtol(s, nullptr, 10)); }

struct corner {
    double x, y, z;
};

bool same(const corner& a, const corner& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) return 1;
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 1;
    const short layer = argc > 3 ? to_int16(argv[3]) : short{-1};
    char str[80];
    while (std::fgets(str, sizeof str, in)) {
        if (std::strncmp(str, "3DFACE", 6) != 0) continue;
        if (!std::fgets(str, sizeof str, in)) break;
        const short code = to_int16(str);
        if (!std::fgets(str, sizeof str, in)) break;
        if (code != 8) std::printf("WARNING...LAYER...MISSED\n");
        // No search for the face's end is needed: the outer loop passes over lines until one
        // starts with 3DFACE.
        if (layer != -1 && to_int16(str) != layer) continue;
        corner c[4] = {};
        bool complete = false;
        while (std::fgets(str, sizeof str, in)) {
            const short key = to_int16(str);
            if (!std::fgets(str, sizeof str, in)) break;
            // Key 21 gives axis 1 and k 1, so its value goes to c[1].y; the k <= 3 test below
            // keeps the index inside c.
            const int axis = key / 10 - 1, k = key % 10;
            if (key >= 10 && key <= 33 && k <= 3) {
                double* v = axis == 0 ? &c[k].x : axis == 1 ? &c[k].y : &c[k].z;
                *v = std::strtod(str, nullptr);
            }
            if (key == 33) {
                complete = true;
                break;
            }
        }
        if (!complete) break;
        int npnts = 4;
        // A repeated corner is closed up by shifting the later ones down: A A B C becomes A B C
        // with npnts 3.
        if (same(c[0], c[1])) {
            c[1] = c[2];
            c[2] = c[3];
            --npnts;
            if (same(c[0], c[1])) continue;
        }
        // With four corners left, A B A C becomes A B C; with three, another match leaves two and
        // drops the face.
        if (same(c[0], c[2])) {
            c[2] = c[3];
            if (--npnts < 3) continue;
        }
        if (same(c[1], c[2])) {
            c[2] = c[3];
            if (--npnts < 3) continue;
        }
        // A B C C already has its three distinct corners in front, so lowering the count is
        // enough.
        if (npnts == 4 && same(c[3], c[2])) npnts = 3;
        const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int t = 0; t < (npnts == 4 ? 2 : 1); ++t) {
            for (int j = 0; j < 3; ++j) {
                const corner& p = c[order[t][j]];
                std::fprintf(out, j < 2 ? "%.4f %.4f %.4f\r\n" : "%.4f %.4f %.4f\r\n\r\n", p.x, p.y, p.z);
            }
        }
    }
    std::fclose(out);
    std::fclose(in);
    return 0;
}
