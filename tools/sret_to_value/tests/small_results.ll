; Functions that return structures through an sret pointer, and their callers. The first four
; fit two 16-bit registers and must come back by value; the others must stay as they are.
; @main returns 0 when every result is as the comments say, else the number of the first wrong
; one.
target datalayout = "e-m:e-p:16:16-i32:16-i64:16-f32:16-f64:16-a:8-n8:16-S16"

%Text = type { i8*, i16 }
%Result = type { i8, i16 }
%Pair = type { i16, i16 }
%Triple = type { i16, i16, i16 }
%Wide = type { i32 }

@letters = internal global [4 x i8] c"abcd"
@pick = internal global void (%Pair*, i16)* @through_pointer

; The text from the second letter on: "bcd", 3.
define internal void @rest(%Text* noalias sret(%Text) align 2 %out, i8* %start, i16 %length) {
  %next = getelementptr i8, i8* %start, i16 1
  %shorter = sub i16 %length, 1
  %pointer = getelementptr %Text, %Text* %out, i16 0, i32 0
  store i8* %next, i8** %pointer
  %size = getelementptr %Text, %Text* %out, i16 0, i32 1
  store i16 %shorter, i16* %size
  ret void
}

; The sret pointer second, after an ordinary argument; two returns: (1, code) for a code
; above 9, else (0, 0).
define internal void @checked(i16 %code, %Result* noalias sret(%Result) align 2 %out) {
  %carry = getelementptr %Result, %Result* %out, i16 0, i32 0
  %value = getelementptr %Result, %Result* %out, i16 0, i32 1
  %failed = icmp ugt i16 %code, 9
  br i1 %failed, label %failure, label %success
failure:
  store i8 1, i8* %carry
  store i16 %code, i16* %value
  ret void
success:
  store i8 0, i8* %carry
  store i16 0, i16* %value
  ret void
}

; Passes its own sret pointer on to @rest: the text of @rest, once more shortened.
define internal void @rest_of_rest(%Text* noalias sret(%Text) align 2 %out, i8* %start) {
  call void @rest(%Text* sret(%Text) align 2 %out, i8* %start, i16 4)
  %pointer = getelementptr %Text, %Text* %out, i16 0, i32 0
  %first = load i8*, i8** %pointer
  %next = getelementptr i8, i8* %first, i16 1
  store i8* %next, i8** %pointer
  ret void
}

; (value, value + 1), called directly and through @pick: its address is taken.
define internal void @through_pointer(%Pair* noalias sret(%Pair) align 2 %out, i16 %value) {
  %low = getelementptr %Pair, %Pair* %out, i16 0, i32 0
  store i16 %value, i16* %low
  %high = getelementptr %Pair, %Pair* %out, i16 0, i32 1
  %plus = add i16 %value, 1
  store i16 %plus, i16* %high
  ret void
}

; Three registers' worth: (7, 8, 9).
define internal void @triple(%Triple* noalias sret(%Triple) align 2 %out) {
  %third = getelementptr %Triple, %Triple* %out, i16 0, i32 2
  store i16 9, i16* %third
  %first = getelementptr %Triple, %Triple* %out, i16 0, i32 0
  store i16 7, i16* %first
  ret void
}

; One scalar wider than a register: 70000.
define internal void @wide(%Wide* noalias sret(%Wide) align 2 %out) {
  %value = getelementptr %Wide, %Wide* %out, i16 0, i32 0
  store i32 70000, i32* %value
  ret void
}

define i32 @main() {
entry:
  %text = alloca %Text, align 2
  call void @rest(%Text* sret(%Text) align 2 %text, i8* getelementptr ([4 x i8], [4 x i8]* @letters, i16 0, i16 0), i16 4)
  %text_pointer = getelementptr %Text, %Text* %text, i16 0, i32 0
  %text_start = load i8*, i8** %text_pointer
  %letter = load i8, i8* %text_start
  %text_size = getelementptr %Text, %Text* %text, i16 0, i32 1
  %size = load i16, i16* %text_size
  %letter_ok = icmp eq i8 %letter, 98
  %size_ok = icmp eq i16 %size, 3
  %text_ok = and i1 %letter_ok, %size_ok
  br i1 %text_ok, label %results, label %wrong1

results:
  %bad = alloca %Result, align 2
  call void @checked(i16 12, %Result* sret(%Result) align 2 %bad)
  %good = alloca %Result, align 2
  call void @checked(i16 3, %Result* sret(%Result) align 2 %good)
  %bad_carry = getelementptr %Result, %Result* %bad, i16 0, i32 0
  %bad_value = getelementptr %Result, %Result* %bad, i16 0, i32 1
  %good_carry = getelementptr %Result, %Result* %good, i16 0, i32 0
  %carry1 = load i8, i8* %bad_carry
  %value1 = load i16, i16* %bad_value
  %carry0 = load i8, i8* %good_carry
  %carry1_ok = icmp eq i8 %carry1, 1
  %value1_ok = icmp eq i16 %value1, 12
  %carry0_ok = icmp eq i8 %carry0, 0
  %both = and i1 %carry1_ok, %value1_ok
  %results_ok = and i1 %both, %carry0_ok
  br i1 %results_ok, label %chained, label %wrong2

chained:
  %again = alloca %Text, align 2
  call void @rest_of_rest(%Text* sret(%Text) align 2 %again, i8* getelementptr ([4 x i8], [4 x i8]* @letters, i16 0, i16 0))
  %again_pointer = getelementptr %Text, %Text* %again, i16 0, i32 0
  %again_start = load i8*, i8** %again_pointer
  %again_letter = load i8, i8* %again_start
  %again_size = getelementptr %Text, %Text* %again, i16 0, i32 1
  %again_length = load i16, i16* %again_size
  %again_letter_ok = icmp eq i8 %again_letter, 99
  %again_length_ok = icmp eq i16 %again_length, 3
  %chained_ok = and i1 %again_letter_ok, %again_length_ok
  br i1 %chained_ok, label %kept, label %wrong3

kept:
  %pair = alloca %Pair, align 2
  %function = load void (%Pair*, i16)*, void (%Pair*, i16)** @pick
  call void %function(%Pair* sret(%Pair) align 2 %pair, i16 40)
  call void @through_pointer(%Pair* sret(%Pair) align 2 %pair, i16 %size)
  %pair_high = getelementptr %Pair, %Pair* %pair, i16 0, i32 1
  %high = load i16, i16* %pair_high
  %triple = alloca %Triple, align 2
  call void @triple(%Triple* sret(%Triple) align 2 %triple)
  %triple_third = getelementptr %Triple, %Triple* %triple, i16 0, i32 2
  %third = load i16, i16* %triple_third
  %wide = alloca %Wide, align 2
  call void @wide(%Wide* sret(%Wide) align 2 %wide)
  %wide_value = getelementptr %Wide, %Wide* %wide, i16 0, i32 0
  %seventy = load i32, i32* %wide_value
  %high_ok = icmp eq i16 %high, 4
  %third_ok = icmp eq i16 %third, 9
  %seventy_ok = icmp eq i32 %seventy, 70000
  %two = and i1 %high_ok, %third_ok
  %kept_ok = and i1 %two, %seventy_ok
  br i1 %kept_ok, label %right, label %wrong4

right:
  ret i32 0
wrong1:
  ret i32 1
wrong2:
  ret i32 2
wrong3:
  ret i32 3
wrong4:
  ret i32 4
}
