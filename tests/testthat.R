library(testthat)
library(nalto)

test_check("nalto")
