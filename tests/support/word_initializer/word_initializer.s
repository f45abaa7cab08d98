# The synthetic offline word initializer: one call to the unlock routine per granted word, the word id
# in the call's delay slot, as the scanner expects to meet them.
        .set    noreorder
        .macro  grant id
        move    $a0, $s0
        jal     word_unlock
        addiu   $a1, $zero, \id
        .endm

        .section .word_initializer, "ax"
        .globl  word_initializer
word_initializer:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sw      $s0, 24($sp)
        move    $s0, $a0
        grant   48
        grant   116
        grant   117
        grant   118
        grant   119
        grant   120
        grant   121
        grant   122
        grant   123
        grant   124
        grant   125
        grant   126
        grant   127
        grant   128
        grant   129
        grant   131
        grant   132
        grant   133
        grant   134
        grant   135
        grant   136
        grant   137
        grant   138
        grant   139
        grant   140
        grant   141
        grant   142
        grant   143
        grant   144
        grant   146
        grant   147
        grant   148
        grant   149
        grant   161
        grant   162
        grant   163
        grant   164
        grant   165
        grant   166
        grant   167
        grant   168
        grant   169
        grant   170
        grant   171
        grant   172
        grant   176
        grant   177
        grant   178
        grant   179
        grant   180
        grant   181
        grant   182
        grant   183
        grant   184
        grant   185
        grant   186
        grant   187
        grant   188
        grant   190
        grant   191
        grant   192
        grant   193
        grant   194
        grant   195
        grant   196
        grant   197
        grant   198
        grant   199
        grant   205
        grant   206
        grant   207
        grant   208
        grant   209
        grant   210
        grant   211
        grant   212
        grant   213
        grant   214
        grant   215
        grant   216
        grant   217
        grant   218
        grant   219
        grant   221
        grant   222
        grant   223
        grant   224
        grant   225
        grant   226
        grant   227
        grant   228
        grant   229
        grant   230
        grant   231
        grant   232
        grant   236
        grant   237
        grant   238
        grant   239
        grant   240
        grant   241
        grant   242
        grant   243
        grant   250
        grant   251
        grant   252
        grant   253
        grant   254
        grant   255
        grant   256
        grant   257
        grant   258
        grant   259
        grant   260
        grant   261
        grant   262
        grant   263
        grant   266
        grant   267
        grant   268
        grant   269
        grant   270
        grant   271
        grant   272
        grant   273
        grant   274
        grant   275
        grant   276
        grant   277
        grant   281
        grant   282
        grant   283
        grant   284
        grant   285
        grant   286
        grant   287
        grant   288
        grant   289
        grant   290
        grant   291
        grant   292
        grant   293
        grant   294
        grant   295
# Granted again: each counts as a call but sets no new bit.
        grant   120
        grant   199
        grant   240
        grant   290
        lw      $s0, 24($sp)
        lw      $ra, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 32
# Fills the body up to its end at 0x18B240.
        .rept   16
        nop
        .endr

# The routine that follows the initializer in memory.
        .globl  word_initializer_next
word_initializer_next:
        jr      $ra
        nop
