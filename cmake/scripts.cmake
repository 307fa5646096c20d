# scripts.cmake: the project's own shell scripts, run against stand-ins of
# the programs they call, so that a test changes nothing on the machine.
# scripts/bootstrap.sh: one line for what it installs, the package manager's
# output only when the install fails
add_test(NAME Scripts.Bootstrap
	COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/bootstrap_test.sh ${CMAKE_SOURCE_DIR})
