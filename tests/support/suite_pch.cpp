// The translation unit the suites' precompiled header is made from (tests/suites.cmake).
