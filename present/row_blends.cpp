#include "row_blends.h"

#include "row_blends_body.h"

namespace present {

RowBlends plain_row_blends() {
  using Body = RowBlendBody<RowWidth::plain>;
  return {&Body::keyed, &Body::alpha};
}

const RowBlends& row_blends() {
  static const RowBlends chosen = wide_row_blends().value_or(plain_row_blends());
  return chosen;
}

}  // namespace present
