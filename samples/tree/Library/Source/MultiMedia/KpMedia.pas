unit KpMedia;

{ Play lengths of sound clips. }

interface

function ClipLengthText(Milliseconds: LongInt): string;

implementation

function ClipLengthText(Milliseconds: LongInt): string;
var
  Seconds, Rest: string;
begin
  Str(Milliseconds div 1000, Seconds);
  Str((Milliseconds mod 1000) div 100, Rest);
  ClipLengthText := Seconds + '.' + Rest + ' s';
end;

end.
