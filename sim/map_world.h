#pragma once
// The pictures of the map area, made from a world's seed: the terrain (coast,
// a few biomes, mountains) as a world picture and as detail tiles, and the fog
// of the land players explored. Everything is computed from the seed, so the
// state file keeps only the seed and the explored circles, never pictures.
#include <string>
#include <vector>

namespace zdl::sim {

// An RGB picture, row by row from the top, 3 bytes per pixel.
struct Rgb {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
};

// The PNG file of an RGB picture (8 bits per channel), or of a grey one when
// grey holds w × h bytes.
std::string pngRgb(const Rgb& pic);
std::string pngGray(int w, int h, const std::vector<unsigned char>& grey);

// One explored spot: x, z and radius in metres.
struct Explored {
  double x, z, r;
};

struct MapGeo {
  unsigned seed = 1;
  int size = 1024;        // world picture pixels per side
  double radius = 10500;  // metres from the centre to the picture's edge
  double edge = 10000;    // the world proper: the disc of this radius
};

// The ground's height at a world position: below 0 is water.
double mapHeight(const MapGeo& g, double x, double z);
// The ground's colour there, shaded by its slope; detail adds the fine
// structure a detail tile shows.
void mapColor(const MapGeo& g, double x, double z, bool detail, unsigned char out[3]);

// The world picture, size × size over −radius … +radius (z grows upwards).
std::string mapPicture(const MapGeo& g);
// The fog picture, n × n over the same square: 255 where explored, 0 elsewhere,
// with a soft edge.
std::string fogPicture(const MapGeo& g, int n, const std::vector<Explored>& spots);
// The detail tile (zx, zz): 64 m × 64 m at 0.5 m per pixel.
std::string tilePicture(const MapGeo& g, int zx, int zz);

// The key of the tile that holds world position (x, z): "zx_zz".
std::string tileKey(double x, double z);

}  // namespace zdl::sim
