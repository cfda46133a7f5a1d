#!/usr/bin/perl
# Prints every line of the given files with a string literal holding Chinese
# (or other wide) text that is not marked for translation on that line (tr,
# translate, QT_TRANSLATE_NOOP, the CLI's T), and exits 1 when there is one. A
# line that goes on a literal of the line above is taken as marked with it; a
# text kept untranslated on purpose says so with "// not translated".
use strict; use warnings;
binmode STDOUT, ':utf8';
my $bad = 0;
for my $file (@ARGV) {
    open my $fh, '<:utf8', $file or die "$file: $!";
    my $n = 0;
    while (my $line = <$fh>) {
        ++$n;
        my $code = $line;
        # drop the comment, outside string literals
        my $out = ''; my $in = 0;
        for (my $i = 0; $i < length $code; ++$i) {
            my $c = substr $code, $i, 1;
            if ($in) { if ($c eq '\\') { $out .= substr $code, $i, 2; ++$i; next } $in = 0 if $c eq '"'; }
            else { last if substr($code, $i, 2) eq '//'; $in = 1 if $c eq '"'; }
            $out .= $c;
        }
        next unless $out =~ /"(?:[^"\\]|\\.)*[\x{3000}-\x{9fff}\x{ff00}-\x{ffef}](?:[^"\\]|\\.)*"/;
        next if $out =~ /\b(?:tr|translate|QT_TRANSLATE_NOOP|T)\s*\(/;   # marked here
        next if $out =~ /^\s*"/;                                      # goes on a literal above
        next if $line =~ /\/\/ not translated/;                         # on purpose
        print "$file:$n: $line";
        $bad = 1;
    }
}
exit $bad;
