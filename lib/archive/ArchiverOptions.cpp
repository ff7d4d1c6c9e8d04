/*
 * Ties each switch name to its field in TArchiverOptions through one table, which SetDefault walks
 * to clear the switches. Pointers to members let a single loop reach fields of both types. An int
 * switch added to the class needs a row here as well, or the constructor leaves it uninitialized.
 */
#include "ArchiverOptions.h"

namespace zyarc {

// The field's own name becomes the switch name, so renaming a field renames its switch:
// ZYARC_INT(jp) gives {"jp", &TArchiverOptions::jp, nullptr}.
#define ZYARC_INT(n) {#n, &TArchiverOptions::n, nullptr}
#define ZYARC_TEXT(n) {#n, nullptr, &TArchiverOptions::n}

const std::vector<TArcSwitchDef> &ArcSwitchDefs() {
  static const std::vector<TArcSwitchDef> defs = {
      ZYARC_INT(a),   ZYARC_INT(c),   ZYARC_INT(e),   ZYARC_INT(f),   ZYARC_INT(h),
      ZYARC_INT(i),   ZYARC_INT(l),   ZYARC_INT(m),   ZYARC_INT(n),   ZYARC_INT(o),
      ZYARC_INT(p),   ZYARC_INT(r),   ZYARC_INT(s),   ZYARC_INT(t),   ZYARC_INT(u),
      ZYARC_TEXT(w),  ZYARC_INT(x),   ZYARC_INT(y),   ZYARC_INT(z),   ZYARC_INT(jc),
      ZYARC_INT(jd),  ZYARC_INT(je),  ZYARC_INT(jf),  ZYARC_INT(jh),  ZYARC_INT(ji),
      ZYARC_INT(jm),  ZYARC_INT(jn),  ZYARC_TEXT(jo), ZYARC_TEXT(job), ZYARC_INT(jp),
      ZYARC_INT(jr),  ZYARC_INT(jsb), ZYARC_INT(jsc), ZYARC_INT(jsd), ZYARC_INT(jse),
      ZYARC_INT(jsf), ZYARC_INT(jsl), ZYARC_INT(jso), ZYARC_INT(jss), ZYARC_INT(jst),
      ZYARC_INT(jsv), ZYARC_INT(jsz), ZYARC_INT(jw),  {"jx", nullptr, nullptr},
      ZYARC_INT(jyc), ZYARC_INT(jyd), ZYARC_INT(jyk), ZYARC_INT(jyn), ZYARC_INT(jyo),
      ZYARC_TEXT(jz), ZYARC_INT(ga),  ZYARC_INT(gd),  ZYARC_INT(ge),  ZYARC_INT(gf),
      ZYARC_INT(gj),  ZYARC_INT(gm),  ZYARC_INT(gn),  ZYARC_INT(go),  ZYARC_INT(gp),
      ZYARC_TEXT(gr), ZYARC_INT(gs),  ZYARC_INT(gu),  ZYARC_INT(gw),  ZYARC_INT(gya),
      ZYARC_INT(gyc), ZYARC_TEXT(gyd), ZYARC_TEXT(gye), ZYARC_INT(gyo), ZYARC_INT(gyq),
      ZYARC_INT(gys), ZYARC_TEXT(gyt), ZYARC_TEXT(gyw), ZYARC_INT(gyx),
  };
  return defs;
}

#undef ZYARC_INT
#undef ZYARC_TEXT

void TArchiverOptions::SetDefault() {
  for (const TArcSwitchDef &d : ArcSwitchDefs()) {
    // Zero cannot be the cleared value, since it counts as given. The jx row has two null pointers
    // and passes through both tests, so the list is cleared after the loop.
    if (d.intField)
      this->*d.intField = -1;
    else if (d.textField)
      (this->*d.textField).reset();
  }
  jx.clear();
  UserOptions.clear();
  UserFileList.clear();
  PackFilter = TPackFilter::pfComponent;
  ResFileName.clear();
  ResFileUsage = ruOnPack | ruOnUnpack | ruOnRemoveItem;
}

} // namespace zyarc
