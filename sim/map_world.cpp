// Terrain, fog and tiles of a generated world, and the PNG files they travel
// in. The terrain is layered value noise: continents that sink into the sea
// towards the world's edge, biomes in rings around the centre, snow on high
// ground; the detail tiles sample the same ground finer, so they match the
// world picture under them.
#include "map_world.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zdl::sim {
namespace {

// Computes colours and fog values pixel by pixel and packs them as PNG bytes in memory. fbm layers
// noise into mapHeight; mapColor takes that height, asks ground for the biome colour and shades
// it; mapPicture and tilePicture call mapColor for each pixel, while fogPicture fills a grey
// buffer from circles. All three end in png, which builds the file from chunks, with numbers
// written high byte first by put32 as PNG requires. Nothing is kept between calls, so tiles can be
// drawn in any order and still meet at their borders.
void put32(std::string& out, uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

// The length counts the data alone, but the checksum covers the type as well: IEND has length 0
// and a CRC over its four letters.
void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, (uint32_t)data.size());
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, (uint32_t)crc32(0, reinterpret_cast<const Bytef*>(body.data()), (uInt)body.size()));
}

// colorType 2 (RGB) or 0 (grey); rows filtered with "Sub", which suits
// smooth terrain.
std::string png(int w, int h, int channels, const unsigned char* px) {
  std::string raw;
  raw.reserve((size_t)h * (w * channels + 1));
  for (int y = 0; y < h; y++) {
    raw.push_back(1);
    const unsigned char* row = px + (size_t)y * w * channels;
    // Each byte is stored as the difference from the same channel one pixel to the left, wrapping
    // modulo 256. An RGB row 10 20 30 12 21 30 becomes 1 (the filter number), 10 20 30 2 1 0.
    for (int i = 0; i < w * channels; i++) raw.push_back(char(row[i] - (i >= channels ? row[i - channels] : 0)));
  }
  // compressBound gives the worst case, so the buffer is large enough; compress2 then puts the
  // real length in len, and resize cuts the unused tail.
  uLongf len = compressBound((uLong)raw.size());
  std::string z(len, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), (uLong)raw.size(), 6);
  z.resize(len);
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, (uint32_t)w);
  put32(ihdr, (uint32_t)h);
  ihdr += char(8);
  ihdr += char(channels == 3 ? 2 : 0);
  // Compression, filter method and interlace are all 0. They are built by count because a string
  // literal would end at its first zero byte.
  ihdr += std::string(3, '\0');
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

// Unsigned arithmetic wraps, so negative coordinates and large products are well defined and give
// the same value on each run.
uint32_t hash(int x, int z, unsigned seed) {
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)z * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

double lattice(int x, int z, unsigned seed) { return hash(x, z, seed) / 4294967295.0 * 2 - 1; }

// The slope is zero at 0 and 1, so neighbouring noise cells join without a crease; 0.25 becomes
// 0.15625.
double smooth(double t) { return t * t * (3 - 2 * t); }

double noise(double x, double z, unsigned seed) {
  // floor, not a cast, keeps cells equal across zero: x = -0.3 lies in cell -1 at offset 0.7,
  // where truncation would put it in cell 0.
  double fx = std::floor(x), fz = std::floor(z);
  int ix = (int)fx, iz = (int)fz;
  double tx = smooth(x - fx), tz = smooth(z - fz);
  double a = lattice(ix, iz, seed), b = lattice(ix + 1, iz, seed);
  double c = lattice(ix, iz + 1, seed), d = lattice(ix + 1, iz + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

// Dividing by the summed amplitudes (1.75 for three octaves) keeps the result within -1 to 1.
// octaves must be at least 1, or this divides zero by zero.
double fbm(double x, double z, unsigned seed, int octaves) {
  double sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; i++) {
    sum += noise(x, z, seed + i * 101) * amp;
    norm += amp;
    amp *= 0.5;
    x *= 2.03;
    z *= 2.03;
  }
  return sum / norm;
}

struct C {
  double r, g, b;
};

// The clamp is part of the contract: ground passes factors below 0 and above 1 and expects the
// plain end colours.
C mix(C a, C b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

const C kDeep{18, 42, 84}, kSea{38, 92, 150}, kShallow{78, 150, 188}, kSand{214, 200, 150};
const C kMeadow{118, 160, 72}, kForest{52, 88, 48}, kSwamp{96, 88, 58}, kPlains{196, 180, 96};
const C kMist{112, 100, 124}, kRock{128, 124, 118}, kSnow{232, 238, 242}, kAsh{108, 56, 44}, kIce{206, 226, 240};

C ground(const MapGeo& g, double x, double z, double h, double fine) {
  if (h < 0) {
    // Both formulas give kSea at -0.25, so no line shows there. Height -0.5 is halfway to kDeep,
    // and -0.75 or lower is fully deep.
    if (h < -0.25) return mix(kSea, kDeep, (-h - 0.25) * 2);
    return mix(kShallow, kSea, -h * 4);
  }
  if (h < 0.025) return kSand;
  double d = std::hypot(x, z);
  double wobble = fbm(x / 1400, z / 1400, g.seed + 77, 3) * 900;  // biome borders are not circles
  double ring = d + wobble;
  double kind = fbm(x / 1800, z / 1800, g.seed + 33, 2);
  C c;
  if (z + wobble > 7600) c = kIce;
  else if (z + wobble < -7600) c = kAsh;
  else if (ring < 2600) c = kMeadow;
  else if (ring < 5000) c = kind > 0.1 ? kSwamp : kForest;
  else if (ring < 7200) c = kind > 0.05 ? kPlains : kForest;
  else c = kind > 0 ? kMist : kPlains;
  // From 0.56 to 0.6 the factor is negative and clamps to bare rock; snow is complete near 0.77.
  // The branch below has reached 96 percent rock at 0.56, so the two meet almost evenly.
  if (h > 0.56) c = mix(kRock, kSnow, (h - 0.6) * 6);
  else if (h > 0.48) c = mix(c, kRock, (h - 0.48) * 12);
  if (fine != 0) c = mix(c, fine > 0 ? C{255, 255, 255} : C{0, 0, 0}, std::abs(fine) * 0.18);
  return c;
}

}  // namespace

std::string pngRgb(const Rgb& pic) { return png(pic.w, pic.h, 3, pic.px.data()); }

std::string pngGray(int w, int h, const std::vector<unsigned char>& grey) { return png(w, h, 1, grey.data()); }

double mapHeight(const MapGeo& g, double x, double z) {
  // Lengths scale with the world, so a small world is a smaller copy.
  double k = g.edge / 10000;
  double d = std::hypot(x, z) / k;
  double h = fbm(x / (2300 * k), z / (2300 * k), g.seed, 5) * 0.95 + 0.12;
  h += std::max(0.0, 1 - d / 1600) * 0.45;  // the start lies on land
  // At d = 10000 this takes off about 1.43, more than the 1.32 that noise and ridges can reach
  // together, so the world's edge is under water for every seed.
  if (d > 9000) h -= (d - 9000) / 700;       // the sea around the world
  h += std::max(0.0, fbm(x / (700 * k), z / (700 * k), g.seed + 9, 3)) * 0.25;  // ridges
  return h;
}

void mapColor(const MapGeo& g, double x, double z, bool detail, unsigned char out[3]) {
  double step = detail ? 2 : g.radius * 2 / g.size;
  double h = mapHeight(g, x, z);
  double fine = 0;
  if (detail && h > 0.025) {
    fine = fbm(x / 9, z / 9, g.seed + 5, 2);
    // The 3 m cells are counted in world coordinates, not tile pixels, so an object cut by a tile
    // border continues in the next tile. About one cell in 41 is darkened.
    if (hash((int)std::floor(x / 3), (int)std::floor(z / 3), g.seed + 11) % 41 == 0) fine = -1;  // a tree, a stone
  }
  C c = ground(g, x, z, h, fine);
  if (h > 0) {
    // Light from the north-west.
    double slope = (mapHeight(g, x - step, z) - mapHeight(g, x, z - step)) * (detail ? 40 : 12);
    // Caps the shading at 30 percent either way: a height difference of 0.02 gives 1.24 in the
    // world picture, but 1.8, cut to 1.3, in a tile.
    double f = std::clamp(1 + slope, 0.7, 1.3);
    c = {c.r * f, c.g * f, c.b * f};
  }
  if (std::hypot(x, z) > g.edge) c = mix(c, kDeep, 0.6);
  // Shading can push a channel past 255 (232 * 1.3 is about 302), and converting such a double to
  // a byte is undefined, hence the clamp first.
  out[0] = (unsigned char)std::clamp(c.r, 0.0, 255.0);
  out[1] = (unsigned char)std::clamp(c.g, 0.0, 255.0);
  out[2] = (unsigned char)std::clamp(c.b, 0.0, 255.0);
}

std::string mapPicture(const MapGeo& g) {
  Rgb pic;
  pic.w = pic.h = g.size;
  pic.px.resize((size_t)g.size * g.size * 3);
  for (int y = 0; y < g.size; y++) {
    // Samples the pixel's centre, with row 0 in the north: at the default size and radius it lies
    // at z = 10489.7.
    double z = g.radius - (y + 0.5) / g.size * 2 * g.radius;
    for (int x = 0; x < g.size; x++) {
      double wx = (x + 0.5) / g.size * 2 * g.radius - g.radius;
      mapColor(g, wx, z, false, &pic.px[((size_t)y * g.size + x) * 3]);
    }
  }
  return pngRgb(pic);
}

std::string fogPicture(const MapGeo& g, int n, const std::vector<Explored>& spots) {
  std::vector<unsigned char> v((size_t)n * n, 0);
  double per = n / (2 * g.radius);  // pixels per metre
  for (auto& s : spots) {
    double cx = (s.x + g.radius) * per, cy = (g.radius - s.z) * per, r = s.r * per;
    // The box is clipped to the picture; for a circle wholly outside, the first index exceeds the
    // last and the loops do nothing.
    int x0 = std::max(0, (int)std::floor(cx - r)), x1 = std::min(n - 1, (int)std::ceil(cx + r));
    int y0 = std::max(0, (int)std::floor(cy - r)), y1 = std::min(n - 1, (int)std::ceil(cy + r));
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) {
        double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        // This also skips every pixel when r is 0, so the division by r below is reached only with
        // a positive radius.
        if (d >= r) continue;
        // Fully explored inside, fading over the outer fifth.
        int val = (int)std::min(255.0, (r - d) / (r * 0.2) * 255);
        unsigned char& p = v[(size_t)y * n + x];
        // Keeping the larger value lets circles overlap in any order without one's soft edge
        // dimming another's inside. With r = 10, a pixel at d = 9 gets 127.
        p = (unsigned char)std::max<int>(p, val);
      }
  }
  return pngGray(n, n, v);
}

std::string tilePicture(const MapGeo& g, int zx, int zz) {
  Rgb pic;
  pic.w = pic.h = 128;
  pic.px.resize(128 * 128 * 3);
  // Tiles are centred on multiples of 64, so tile 0 spans -32 to 32. tileKey adds the same 32
  // before dividing; change both together.
  double west = 64.0 * zx - 32, north = 64.0 * zz + 32;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++)
      mapColor(g, west + (x + 0.5) * 0.5, north - (y + 0.5) * 0.5, true, &pic.px[((size_t)y * 128 + x) * 3]);
  return pngRgb(pic);
}

std::string tileKey(double x, double z) {
  // floor keeps negative positions right: x = 31.9 gives 0, 32 gives 1 and -33 gives -1.
  long zx = (long)std::floor((x + 32) / 64), zz = (long)std::floor((z + 32) / 64);
  return std::to_string(zx) + "_" + std::to_string(zz);
}

}  // namespace zdl::sim
