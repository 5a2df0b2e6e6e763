-- racese.db: the horses of each race.
-- Dates are ISO text YYYY-MM-DD (NULL when the record had no valid date).

-- The schema version; the program refuses a file of another one.
PRAGMA user_version = 1;

-- One row per horse of a race.
CREATE TABLE "馬毎レース情報" (
  "データ区分" TEXT CHECK (length("データ区分") <= 1),
  "データ作成年月日" TEXT CHECK ("データ作成年月日" GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  "開催年月日" TEXT NOT NULL CHECK ("開催年月日" GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'),
  "競馬場コード" TEXT NOT NULL CHECK (length("競馬場コード") <= 2),
  "レース番号" INTEGER NOT NULL CHECK ("レース番号" BETWEEN 0 AND 255),
  "枠番" INTEGER CHECK ("枠番" BETWEEN 0 AND 255),
  "馬番" INTEGER NOT NULL CHECK ("馬番" BETWEEN 0 AND 255),
  "血統登録番号" INTEGER CHECK ("血統登録番号" BETWEEN -2147483648 AND 2147483647),
  "馬名" TEXT CHECK (length("馬名") <= 36),
  "騎手コード" INTEGER CHECK ("騎手コード" BETWEEN -2147483648 AND 2147483647),
  "異常区分コード" INTEGER CHECK ("異常区分コード" BETWEEN 0 AND 255),
  "確定着順" INTEGER CHECK ("確定着順" BETWEEN 0 AND 255),
  PRIMARY KEY ("開催年月日", "競馬場コード", "レース番号", "馬番")
) STRICT;
