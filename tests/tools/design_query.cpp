// The window's design, asked from a shell: the system tests, the package
// tests and the benchmark find the caption and the controls' places here.
//   design_query caption | control NAME | rect NAME | text NAME | form | controls
// (the answers are design_query.h's).

#include <iostream>
#include <string>
#include <vector>

#include "tests/tools/design_query.h"

int main(int argc, char** argv)
{
    return AnswerDesignQuery(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
