#include <gtest/gtest.h>
#include "promo/PTJson.h"
#include "promo/PTTemplating.h"
TEST(PromoJson, Smoke) {
  auto r = PTTemplating::renderTemplate("Hello [[ name | uppercase ]]! [% for i in items reversed %][[ i ]],[% /for %] [% if count > 2 %]many[% else %]few[% /if %] [% literal %][[ x ]][% /literal %] [[ d | json_encode ]]",
     PTDictionary{{"name","ann"},{"items",PTArray{1,2,3}},{"count",3},{"d",PTDictionary{{"a","<'&>"}}}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "");
}
