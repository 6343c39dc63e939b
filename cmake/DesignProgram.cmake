# design_program(<name>): a program's routines as a static library
# (<name>_routines, which the unit tests link) and the executable <name>,
# whose main() is in main.cpp, installed into bin/.
function(design_program name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${name}_routines STATIC ${sources})
  target_link_libraries(${name}_routines PUBLIC record)
  target_include_directories(${name}_routines PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    add_executable(${name} main.cpp)
    target_link_libraries(${name} PRIVATE ${name}_routines)
    # A program is one file that loads nothing: the C and C++ runtimes and
    # the math library are linked in, on every platform.
    target_link_options(${name} PRIVATE -static)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
