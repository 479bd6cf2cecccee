unit KpStrUtl;

{ Short string helpers of the runtime. }

interface

function UpperText(const S: string): string;
function PadRight(const S: string; Width: Integer): string;
function IntText(N: LongInt): string;

implementation

function UpperText(const S: string): string;
var
  I: Integer;
  R: string;
begin
  R := S;
  for I := 1 to Length(R) do
    R[I] := UpCase(R[I]);
  UpperText := R;
end;

function PadRight(const S: string; Width: Integer): string;
var
  R: string;
begin
  R := S;
  while Length(R) < Width do
    R := R + ' ';
  PadRight := R;
end;

function IntText(N: LongInt): string;
var
  R: string;
begin
  Str(N, R);
  IntText := R;
end;

end.
