# Installing a shipped database file keeps a user's file of the same schema, keeps one of another schema
# aside, and replaces a reference file that differs. Run with -DMKDB=<mkdb> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/a.sql "CREATE TABLE t(x INTEGER); PRAGMA user_version = 1;")
file(WRITE ${WORK}/rows.sql "INSERT INTO t VALUES (42);")
file(WRITE ${WORK}/b.sql "CREATE TABLE t(x INTEGER, y TEXT); PRAGMA user_version = 1;")

function(run)
  execute_process(COMMAND ${MKDB} ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "mkdb ${ARGN} failed: ${rc}")
  endif()
endfunction()
function(expect_same a b what)
  file(SHA256 ${a} ha)
  file(SHA256 ${b} hb)
  if(NOT ha STREQUAL hb)
    message(FATAL_ERROR "${what}: ${a} and ${b} differ")
  endif()
endfunction()

run(${WORK}/shipped.db ${WORK}/a.sql)
run(${WORK}/user.db ${WORK}/a.sql ${WORK}/rows.sql)
run(${WORK}/old.db ${WORK}/b.sql)

# A missing file is copied, into a folder made for it.
run(--install ${WORK}/shipped.db ${WORK}/p/db/race.db)
expect_same(${WORK}/shipped.db ${WORK}/p/db/race.db "missing file")

# A user's file of the shipped schema keeps its rows.
file(COPY_FILE ${WORK}/user.db ${WORK}/p/db/race.db)
run(--install ${WORK}/shipped.db ${WORK}/p/db/race.db)
expect_same(${WORK}/user.db ${WORK}/p/db/race.db "same schema")

# Another schema: the old file is kept aside, then a second one beside it.
file(COPY_FILE ${WORK}/old.db ${WORK}/p/db/race.db)
run(--install ${WORK}/shipped.db ${WORK}/p/db/race.db)
expect_same(${WORK}/old.db ${WORK}/p/db/race.db.1.bak "kept aside")
expect_same(${WORK}/shipped.db ${WORK}/p/db/race.db "replaced")
file(WRITE ${WORK}/p/db/race.db "not a database")
run(--install ${WORK}/shipped.db ${WORK}/p/db/race.db)
expect_same(${WORK}/shipped.db ${WORK}/p/db/race.db "replaced again")
expect_same(${WORK}/old.db ${WORK}/p/db/race.db.1.bak "first backup untouched")
file(READ ${WORK}/p/db/race.db.2.bak second)
if(NOT second STREQUAL "not a database")
  message(FATAL_ERROR "second backup holds: ${second}")
endif()

# A reference file is replaced when it differs, whatever its schema.
file(COPY_FILE ${WORK}/user.db ${WORK}/p/db/code.db)
run(--install ${WORK}/shipped.db ${WORK}/p/db/code.db --reference)
expect_same(${WORK}/shipped.db ${WORK}/p/db/code.db "reference")
file(REMOVE_RECURSE ${WORK})
