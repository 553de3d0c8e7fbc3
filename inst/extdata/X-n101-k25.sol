Route #1: 34 64 96 87 29 36 6
Route #2: 37 43 45 2 49 7
Route #3: 56 26 48 47 38
Route #4: 31 46 35
Route #5: 52 91 50
Route #6: 1 70 54
Route #7: 4 13 74
Route #8: 83 51 81
Route #9: 30 85 11 79
Route #10: 21 8 17
Route #11: 23 61 100
Route #12: 19 97 27
Route #13: 89 98 99 62 71
Route #14: 24 95 73 53 33 32
Route #15: 75 93
Route #16: 68 90 84 66
Route #17: 69 16 55 76
Route #18: 92 9 86
Route #19: 20 41 22 15
Route #20: 58 12 5
Route #21: 94 3 80
Route #22: 40 67 59
Route #23: 82 72 57 60 88
Route #24: 63 14 77 44
Route #25: 28 42 78 65 25
Route #26: 18 10 39
Cost 27659
