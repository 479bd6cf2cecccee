unit KpCCRt;

{ Support routines for code translated from C. }

interface

function StrLen(const S: string): LongInt;
function Max(A, B: LongInt): LongInt;

implementation

function StrLen(const S: string): LongInt;
begin
  StrLen := Length(S);
end;

function Max(A, B: LongInt): LongInt;
begin
  if A > B then
    Max := A
  else
    Max := B;
end;

end.
