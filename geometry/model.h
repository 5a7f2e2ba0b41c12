// A chamber model: the triangles, per-corner normals and materials of one
// Wavefront OBJ file and the MTL libraries it names.
//
// Only a small subset of the two formats is read: "v", "vn", "f" (triangles
// and quadrilaterals), "mtllib" and "usemtl" from the OBJ; "newmtl", "Kd" and
// "Ke" from the MTL. Everything else is ignored. The data is kept as read; the
// scene does the drawing and looks materials up by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/vector.h"

struct Triangle {
  // 0-based indices into Model::vertices (OBJ index minus 1). After a load
  // every index is within the model's vertex list: faces that name a vertex
  // the file does not have are dropped.
  int32_t vertexIndex[3] = {0, 0, 0};
  // The normal of each corner, as an index into Model::normals (read
  // before the face); -1 for a corner without a usable normal index, whose
  // normal is (0, 0, 0). See Model::CornerNormal. An index rather than the
  // vector keeps the record at 28 bytes instead of 52: a large model has
  // millions of triangles, and every byte of them is memory the system must
  // hand out and clear.
  int32_t normal[3] = {-1, -1, -1};
  // The material in force for this face (the last "usemtl"), as an index
  // into Model::materialNames; 0, the name "", before any "usemtl". A
  // number rather than the name keeps the record small: a large model has
  // millions of triangles and a handful of names.
  int32_t material = 0;
};

struct Material {
  std::string name;
  float diffuse[4] = {0, 0, 0, 1};   // "Kd"; alpha is always 1
  float emissive[4] = {0, 0, 0, 1};  // "Ke"; alpha is always 1
};

// Face lines that gave fewer triangles than their corners ask for (a face
// of n corners asks for n - 2): two blanks in a row leave an empty corner,
// only the first four corners are read, a corner may name no vertex (0, a
// negative index reaching before the first vertex, no number). The reading
// is not changed by this count, only told about. Faces naming a vertex
// beyond the end of the file's list are dropped once the whole file is read
// and are not counted here.
// A tab inside one of the three or four words of an otherwise complete line
// goes unseen.
struct ShortFaceLines {
  int64_t lines = 0;       // how many
  int64_t firstLine = 0;   // the first one's line number, from 1
  const char* firstReason = "";  // and what is wrong with it
};

// A value type: copying a Model copies all of its arrays.
struct Model {
  std::string name;            // the OBJ file name without its directory
  int32_t triangleCount = 0;   // always triangles.size()
  std::vector<vec3f> vertices;
  std::vector<Triangle> triangles;
  std::vector<vec3f> normals;
  std::vector<Material> materials;
  // The names "usemtl" selected, each once, in the order first selected,
  // after "" (the name in force before any "usemtl"). Empty before a load.
  std::vector<std::string> materialNames;
  ShortFaceLines shortFaceLines;  // of the last OBJ file loaded
  // The MTL files the OBJ named, as opened (directory included), in the
  // order named; whoever follows the model's files on disk watches them.
  std::vector<std::string> libraries;

  // Clears the model and loads path if it ends in ".obj" (lower case).
  // False for any other path and for an OBJ file that cannot be opened or
  // read (errno then holds the reason; see ReadWholeFile).
  bool Load(const std::string& path);
  // Empties the arrays and zeroes triangleCount; the name stays.
  void Clear();
  // Reads an OBJ file and the MTL libraries it names. False if the file
  // cannot be opened. Each file is read whole (a large one mapped) and
  // closed before its first line is interpreted; one cut short by another
  // process while it is read is read again. The name after "usemtl" or "mtllib" may be empty
  // (two spaces): "usemtl" then selects the name "", and "mtllib" reports
  // the library's path, the directory alone, and reads nothing.
  bool LoadOBJ(const std::string& path);
  // Appends the materials of one MTL file; a missing file adds nothing. An
  // empty name after "newmtl" starts a material named "".
  void LoadMTL(const std::string& path);
  // Appends a triangle with no normals and returns its index.
  int32_t AddTriangle();
  // The normal of the triangle's corner k (0 to 2); (0, 0, 0) where it has
  // none or its index is outside normals.
  vec3f CornerNormal(const Triangle& triangle, int k) const;
  // The name of the material in force for the triangle; "" for an index
  // outside materialNames.
  const std::string& MaterialName(const Triangle& triangle) const;
  // The index of name in materialNames, appending it when it is new.
  int32_t MaterialIndex(const std::string& name);
};

// Appends to tokens the pieces of text between the delimiter characters.
// Two delimiters in a row give an empty token, a leading delimiter gives an
// empty first token, and a trailing delimiter gives nothing.
void SplitString(const std::string& text, const std::string& delimiters,
                 std::vector<std::string>& tokens);

// One line for the user about a model's short face lines, "chamber.obj: 12
// face lines not fully read (first at line 22: two blanks in a row)"; empty
// when every face line gave its triangles.
std::string ShortFaceLinesText(const Model& model);
