#pragma once

// The switches callers fill in for an archiver command. An int switch is
// given when it is 0 or more; a text switch is given unless it is nullopt.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zyarc {

enum class TPackFilter { pfArchiver, pfComponent };

enum TResFileUse : unsigned {
  ruOnPack = 1,
  ruOnUnpack = 2,
  ruOnRemoveItem = 4,
  ruOnUpdate = 8
};

using TOptText = std::optional<std::string>;

class TArchiverOptions {
public:
  TArchiverOptions() { SetDefault(); }
  // Every switch back to "not given"; jx emptied.
  void SetDefault();

  std::int8_t a, c, e, f, h, i, l, m, n, o, p, r, s, t, u;
  TOptText w;
  std::int8_t x, y, z, jc, jd, je, jf, jh, ji, jm, jn;
  TOptText jo, job;
  std::int8_t jp, jr, jsb, jsc, jsd, jse, jsf, jsl, jso, jss, jst, jsv, jsz, jw;
  std::vector<std::string> jx;
  std::int8_t jyc, jyd, jyk, jyn, jyo;
  TOptText jz;
  std::int8_t ga, gd, ge, gf, gj, gm, gn, go, gp;
  TOptText gr;
  std::int8_t gs, gu, gw, gya, gyc;
  TOptText gyd, gye;
  std::int8_t gyo, gyq, gys;
  TOptText gyt, gyw;
  std::int8_t gyx;

  std::string UserOptions;  // further switches, as written
  std::string UserFileList; // further names, as written, at the end
  TPackFilter PackFilter = TPackFilter::pfComponent;
  std::string ResFileName;
  unsigned ResFileUsage = ruOnPack | ruOnUnpack | ruOnRemoveItem;
  bool IncludeExtraStreams = true;
  std::string StreamSeparator = ";#";
};

// One switch of the options, in declaration order: an int or a text switch,
// or the list jx.
struct TArcSwitchDef {
  const char *name;
  std::int8_t TArchiverOptions::*intField;
  TOptText TArchiverOptions::*textField;
};
// Every switch in declaration order (jx has neither field).
const std::vector<TArcSwitchDef> &ArcSwitchDefs();

} // namespace zyarc
